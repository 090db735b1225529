/*
 * Mirrors one sprite renderer's look onto a second, fainter one.
 */
#include "gridpuzzle/see_through.h"

void SeeThrough::LateUpdate() {
    engine::SpriteRenderer* g = ghost.get();
    if (!g) return;
    const engine::SpriteRenderer* s = source.get();
    bool show = s && s->isVisible() && s->sprite;
    g->rendererEnabled = show;
    if (!show) return;
    g->sprite = s->sprite;
    g->flipX = s->flipX;
    g->flipY = s->flipY;
    g->color = s->color;
    // The color was just recopied, so fading never compounds: 1 becomes 0.45.
    g->color.a *= alpha;
}

// Small lookups the menus share: level numbers in scene and object names, level titles,
// preview pictures, and where user-interface elements stand on the screen.
#pragma once

#include <string>

#include "platform/math.h"

namespace engine {
struct Sprite;
class RectTransform;
class GameObject;
}  // namespace engine

namespace progress {

// The first run of decimal digits in `s` as a number ("B12" -> 12, "B0 - Menu" -> 0); 0 when
// there is none.
int FirstNumber(const std::string& s);
// The digits at the very end of `s` as a number ("B26" -> 26); 0 when it does not end in one.
int TrailingNumber(const std::string& s);

// The title of level n from content/levels.json; empty when the level has none.
std::string LevelTitle(int level);
// What banners say about level n: "Level 5: Stepping Stone".
std::string LevelLabel(int level);

// A sprite by name, or null when the art has no such picture.
const engine::Sprite* FindSprite(const std::string& name);
// The preview picture of level n, "previews/B<n>". Looked up each time it is wanted, so
// previews drawn after the menus were written show up without a change here; null until
// such a picture exists.
const engine::Sprite* LevelPreview(int level);

// A user-interface element's position as the menus reason about it: the screen pixel its
// pivot lands on (x, y from the bottom-left; z 0), like an element of a screen-overlay canvas.
engine::Vec3 UiWorldPosition(const engine::RectTransform* rt);
// Moves the element so that its pivot lands on screen pixel (p.x, p.y).
void SetUiWorldPosition(engine::RectTransform* rt, engine::Vec3 p);

// Sets the text of the first Text component at or below `go`, if there is one.
void SetTextBelow(engine::GameObject* go, const std::string& text);

}  // namespace progress

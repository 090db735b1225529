// A faint copy of a character drawn over the board, so that a block standing in front of
// it never hides it: where the character shows, the copy lands on its own pixels and
// changes nothing; where a block covers it, its outline shows through.
#pragma once

#include "platform/render_model.h"

class SeeThrough : public engine::Component {
public:
    engine::Ref<engine::SpriteRenderer> source;  // the character's own drawer
    engine::Ref<engine::SpriteRenderer> ghost;   // drawn above the board
    float alpha = 0.45f;

    void LateUpdate() override;

    static void reflect(engine::Reflector<SeeThrough>& r) {
        r.field("source", &SeeThrough::source).field("ghost", &SeeThrough::ghost).field("alpha", &SeeThrough::alpha);
    }
};

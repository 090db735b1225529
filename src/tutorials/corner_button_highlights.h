// The on-screen W, A, S and D buttons of the direct-control mode light while their key is held.
#pragma once

#include "platform/ui.h"

class CornerButtonHighlights : public engine::Component {
public:
    engine::Ref<engine::GameObject> W_butt, A_butt, S_butt, D_butt;
    engine::Ref<engine::Image> W_butt_im, A_butt_im, S_butt_im, D_butt_im;
    engine::Rgba defaultColor{1, 1, 1, 1};
    engine::Rgba highlightedColor{0.8f, 0.8f, 0.2f, 1};

    void Start() override;
    void Update() override;

    static void reflect(engine::Reflector<CornerButtonHighlights>& r) {
        r.field("W_butt", &CornerButtonHighlights::W_butt)
            .field("A_butt", &CornerButtonHighlights::A_butt)
            .field("S_butt", &CornerButtonHighlights::S_butt)
            .field("D_butt", &CornerButtonHighlights::D_butt);
    }
};

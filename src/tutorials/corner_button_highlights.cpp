/*
 * Colours four on-screen buttons by the key held. Start looks up their images once and Update
 * recolours all four each frame, so a released key falls back to the default.
 */
#include "tutorials/corner_button_highlights.h"

void CornerButtonHighlights::Start() {
    // An unset button gives a null image, which Update skips.
    auto image = [](engine::Ref<engine::GameObject>& b) { return b ? b->GetComponent<engine::Image>() : nullptr; };
    W_butt_im = image(W_butt);
    A_butt_im = image(A_butt);
    S_butt_im = image(S_butt);
    D_butt_im = image(D_butt);
    defaultColor = {1, 1, 1, 1};
    highlightedColor = {0.8f, 0.8f, 0.2f, 1};
}

void CornerButtonHighlights::Update() {
    using engine::Input;
    using engine::KeyCode;
    // The first held key wins.
    int lit = -1;
    if (Input::GetKey(KeyCode::W))
        lit = 0;
    else if (Input::GetKey(KeyCode::A))
        lit = 1;
    else if (Input::GetKey(KeyCode::S))
        lit = 2;
    else if (Input::GetKey(KeyCode::D))
        lit = 3;
    // The order must match the values of lit; -1 matches none.
    engine::Ref<engine::Image>* images[4] = {&W_butt_im, &A_butt_im, &S_butt_im, &D_butt_im};
    for (int i = 0; i < 4; ++i)
        if (engine::Image* im = images[i]->get()) im->color = i == lit ? highlightedColor : defaultColor;
}

// Menus with the keys or a game controller: a ring marks the selected button, the arrows (or
// W A S D, the d-pad, the left stick) move it to the nearest button that way, Return, Space or
// A press it (the first button when none is selected yet), and B presses the scene's
// "BackButton". The ring shows from the first move on.
//
// `panels`: when set, only the buttons inside the last active one of them take part, and
// nothing while none is active (the level complete screen, a confirmation). `padOnly`: the
// keys are left to another selector (the main menu has its own).
#pragma once

#include <vector>

#include "platform/render_model.h"
#include "platform/ui.h"

class FocusNavigator : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> panels;
    bool padOnly = false;
    engine::Ref<engine::GameObject> firstSelected;
    const engine::Sprite* ringSprite = nullptr;
    const engine::Sprite* wideRingSprite = nullptr;

    engine::Button* focused() const { return focused_.get(); }
    // The buttons that can take the focus now, in scene order.
    std::vector<engine::Button*> Candidates() const;
    // The nearest candidate from `from` toward screen direction (dx, dy) (y up), or null.
    engine::Button* Neighbour(engine::Button* from, float dx, float dy) const;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    static void reflect(engine::Reflector<FocusNavigator>& r) {
        r.field("panels", &FocusNavigator::panels)
            .field("padOnly", &FocusNavigator::padOnly)
            .field("firstSelected", &FocusNavigator::firstSelected)
            .field("ringSprite", &FocusNavigator::ringSprite)
            .field("wideRingSprite", &FocusNavigator::wideRingSprite);
    }

private:
    void Focus(engine::Button* b);
    void PlaceRing();
    engine::GameObject* Scope() const;
    engine::Ref<engine::Button> focused_;
    engine::Ref<engine::GameObject> ring_;
};

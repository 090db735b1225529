#include "directcontrol/play_mode_toggle.h"

#include "directcontrol/direct_level.h"

void PlayModeToggle::Toggle() {
    directcontrol::StorePlayMode(directcontrol::StoredPlayMode() == "direct" ? "tap" : "direct");
    // A choice made in the menu is the one to play by, whatever this run was started with.
    directcontrol::SetRunPlayMode(*engine::CurrentEngine(), "");
    ShowChoice();
}

void PlayModeToggle::ShowChoice() {
    if (auto* t = label.get()) t->text = directcontrol::StoredPlayMode() == "direct" ? "Keys" : "Tap";
}

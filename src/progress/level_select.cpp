/*
 * Drives two level selects and the banner shown inside a level. The map keeps a zero-based
 * currentLevel, moves a cursor with it and refreshes picture, banner and stars after each step.
 * The button version enables the level buttons, places the alpaca by the recent level and changes
 * banner and preview as the pointer enters a button. Both start from the scene name in the
 * persistent record. The in-level banner takes its number from the active scene and fades out.
 */
#include "progress/level_select.h"

#include <cmath>

#include "progress/current_level_name.h"
#include "progress/go_home.h"
#include "progress/level_info.h"

using engine::PlayerPrefs;

namespace {
const char* const kRecordName = "PersistentObjects(DontDestroy)";

currentLevelName* Record() {
    engine::GameObject* p = engine::Objects::Find(kRecordName);
    return p ? p->GetComponent<currentLevelName>() : nullptr;
}

engine::Image* ImageOf(engine::GameObject* go) { return go ? go->GetComponent<engine::Image>() : nullptr; }

// The sprite held by a hidden picture holder of the button level select.
const engine::Sprite* HolderSprite(const std::string& name) {
    engine::GameObject* g = engine::Objects::Find(name);
    auto* sr = g ? g->GetComponent<engine::SpriteRenderer>() : nullptr;
    return sr ? sr->sprite : nullptr;
}

// Ranges of zero-based map indices. NextLevelClicked() and PrevLevelClicked() flip at the edges of
// these same ranges, so the three must change together.
bool FacesLeftAt(int index) { return (index >= 6 && index <= 12) || (index >= 20 && index <= 23); }
}  // namespace

// ---- the map ------------------------------------------------------------------------------

void UpdateLevelSelectMenu::Start() {
    if (currentLevelName* rec = Record()) {
        int n = progress::FirstNumber(rec->currentLevelNameString);
        // Coming from the main menu: the level last entered ("B" + n).
        if (n == 0) {
            std::string last = PlayerPrefs::GetString("lastLoadedScene");
            // The leading letter is dropped before the number is read. The empty check is needed
            // because substr(1) throws on an empty string.
            n = last.empty() ? 0 : progress::FirstNumber(last.substr(1));
        }
        currentLevel = n - 1;
    }
    // Catches the -1 left when no number was found. From here on currentLevel is a valid index
    // into the per-level arrays. With no record, the static value from an earlier visit is kept.
    if (currentLevel < 0 || currentLevel >= levels::kLevelCount) currentLevel = 0;
    if (engine::GameObject* c = alpacaCursor.get()) {
        alpacaPos = c->transform();
        alpacaSR = c->GetComponent<engine::SpriteRenderer>();
    }
    ImagePreviewImage = ImageOf(ImagePreviewUI.get());
    LevelBannerImage = ImageOf(LevelBannerUI.get());
    NextLevelImage = ImageOf(nextLevelButtArrow.get());
    PrevLevelImage = ImageOf(prevLevelButtArrow.get());
    if (currentLevel == 0)
        SetShown(PrevLevelImage.get(), false);
    else if (currentLevel == levels::kLevelCount - 1)
        SetShown(NextLevelImage.get(), false);
    // LevelPassed is a count and currentLevel an index, so equality means the first level not yet
    // won: with 3 passed, index 3 is level 4.
    if (currentLevel == PlayerPrefs::GetInt("LevelPassed")) SetShown(NextLevelImage.get(), false);
    MoveCursor();
    ShowLevel();
    // The flip is a toggle, so this relies on the cursor facing right when the scene starts.
    if (FacesLeftAt(currentLevel)) flipAlpacaSprite();
}

void UpdateLevelSelectMenu::NextLevelClicked() {
    if (currentLevel < levels::kLevelCount - 1) {
        ++currentLevel;
        MoveCursor();
    }
    // Flips on entering or leaving a left-facing range going forward: 6 and 20 enter, 13 and 24
    // leave.
    if (currentLevel == 6 || currentLevel == 13 || currentLevel == 20 || currentLevel == 24) flipAlpacaSprite();
    // Index 1 was reached from 0, where the back arrow is hidden, so it has to come back here.
    if (currentLevel == 1)
        SetShown(PrevLevelImage.get(), true);
    else if (currentLevel == levels::kLevelCount - 1)
        SetShown(NextLevelImage.get(), false);
    // The cursor never walks past the first level not yet completed.
    if (currentLevel == PlayerPrefs::GetInt("LevelPassed")) SetShown(NextLevelImage.get(), false);
    ShowLevel();
}

void UpdateLevelSelectMenu::PrevLevelClicked() {
    if (currentLevel > 0 && currentLevel < levels::kLevelCount) {
        --currentLevel;
        MoveCursor();
    }
    // The same edges seen going backward: 12 and 23 enter a left-facing range, 5 and 19 leave one.
    if (currentLevel == 5 || currentLevel == 12 || currentLevel == 19 || currentLevel == 23) flipAlpacaSprite();
    if (currentLevel == 0)
        SetShown(PrevLevelImage.get(), false);
    else if (currentLevel == levels::kLevelCount - 2)
        SetShown(NextLevelImage.get(), true);
    // True just after stepping back from the first level not yet won, where the arrow was hidden:
    // with 3 passed, going from index 3 to 2 shows it again.
    if (PlayerPrefs::GetInt("LevelPassed") == currentLevel + 1) SetShown(NextLevelImage.get(), true);
    ShowLevel();
}

void UpdateLevelSelectMenu::CurrLevelClicked() {
    engine::SceneManager::LoadScene("B" + std::to_string(currentLevel + 1));
}

void UpdateLevelSelectMenu::flipAlpacaSprite() {
    // Toggles the current state, so a call away from a range edge would leave the cursor facing
    // the wrong way until the next correction.
    if (engine::Animator* a = alpacaCursorAnim.get()) a->SetBool("is_facing_left", !a->GetBool("is_facing_left"));
}

void UpdateLevelSelectMenu::MoveCursor() {
    if (engine::Transform* t = alpacaPos.get()) t->SetPosition(levelPositions[currentLevel]);
}

void UpdateLevelSelectMenu::ShowLevel() {
    int level = currentLevel + 1;
    if (engine::Image* img = ImagePreviewImage.get()) {
        // A picture assigned in the scene wins over a generated preview.
        const engine::Sprite* s = imagePreviewsArray[currentLevel];
        if (!s) s = progress::LevelPreview(level);
        img->sprite = s;
        img->SetEnabled(s != nullptr);  // an empty frame until the level's preview exists
    }
    if (engine::Image* img = LevelBannerImage.get()) {
        // A level without banner art keeps the picture shown before, but its label is still
        // updated.
        if (const engine::Sprite* s = levelBannersArray[currentLevel]) img->sprite = s;
        progress::SetTextBelow(img->gameObject(), progress::LevelLabel(level));
    }
    ScoreboardController* sc = scoreboardController.get();
    // Without a scoreboard the stored best is read directly; a missing key counts as 0.
    int best = sc ? sc->getBestScore(level) : PlayerPrefs::GetInt("Level" + std::to_string(level) + "BestScore");
    ScoreboardController::drawStars(best, starSpritesArray, starsArray);
}

// ---- the buttons --------------------------------------------------------------------------

void LevelMenuControllerScript::Start() {
    // Holds the full count at first, so that the loop below enables the button of every level.
    // Afterwards it is set to the number of the recent level, if there is a record.
    levelPassed = levels::kLevelCount;
    moveAlpacaAround = levels::kLevelCount;
    levelBanner = ImageOf(engine::Objects::Find("LevelBanner"));
    levelImagePreview = ImageOf(engine::Objects::Find("ImagePreview"));
    int last = std::min(levelPassed + 1, GoHome::numLevels);
    for (int n = 1; n <= last; ++n)
        if (engine::Button* b = LevelButton(n).get()) b->interactable = true;
    if (currentLevelName* rec = Record()) levelPassed = progress::FirstNumber(rec->currentLevelNameString);
    positionAlpacaOnRecentLevel(levelPassed - 1);
}

void LevelMenuControllerScript::levelToLoad(int level) { engine::SceneManager::LoadScene("B" + std::to_string(level)); }

void LevelMenuControllerScript::positionAlpacaOnRecentLevel(int m) {
    // A record that names no level (the main menu, or nothing yet) puts the alpaca at the first.
    if (m < 0) m = 0;
    const int last = levels::kLevelCount;
    // m is zero-based, so 4 finds "B5Button"; anything past the end uses the last button.
    std::string name = "B" + std::to_string(m >= last ? last : m + 1) + "Button";
    engine::GameObject* button = engine::Objects::Find(name);
    engine::GameObject* alpaca = engine::Objects::Find("AlpacaSprite");
    if (!button || !alpaca) return;
    // Stored only once both objects are found; until then LateUpdate() has nothing to follow.
    alpacaOn_ = button->GetComponent<engine::RectTransform>();
    alpaca_ = alpaca->GetComponent<engine::RectTransform>();
    PlaceAlpaca();
    // The button layout has its own left-facing ranges, separate from those of the map.
    bool left = (m >= 0 && m <= 6) || (m >= 14 && m <= 18) || m == levels::kLevelCount - 1;
    if (engine::Image* img = ImageOf(alpaca)) img->sprite = left ? alpacaLeft : alpacaRight;
}

void LevelMenuControllerScript::PlaceAlpaca() {
    engine::RectTransform* brt = alpacaOn_.get();
    engine::RectTransform* art = alpaca_.get();
    if (!brt || !art) return;
    // Remembered so that LateUpdate() can tell whether the button has moved since. The alpaca
    // stands 40 screen pixels above it.
    placedAt_ = progress::UiWorldPosition(brt);
    progress::SetUiWorldPosition(art, placedAt_ + engine::Vec3{0, 40, 0});
}

void LevelMenuControllerScript::LateUpdate() {
    engine::RectTransform* brt = alpacaOn_.get();
    if (!brt) return;
    engine::Vec3 now = progress::UiWorldPosition(brt);
    // Follows a button that a layout or window change has moved; the tolerance ignores rounding
    // noise.
    if (std::fabs(now.x - placedAt_.x) > 0.01f || std::fabs(now.y - placedAt_.y) > 0.01f) PlaceAlpaca();
}

void ChangeLevelBanner::Start() {
    // Takes the value the controller holds at this moment, which its own Start() changes, so the
    // order of the two matters.
    if (engine::GameObject* c = engine::Objects::Find("LevelMenuController"))
        if (auto* ctrl = c->GetComponent<LevelMenuControllerScript>()) levelPassed = ctrl->levelPassed;
    if (levelPassed <= 27)
        defaultLevelNumber = levelPassed + 1;
    else if (levelPassed == 28)
        defaultLevelNumber = 28;
    levelBanner = ImageOf(engine::Objects::Find("LevelBanner"));
    levelImagePreview = ImageOf(engine::Objects::Find("ImagePreview"));
    std::string d = std::to_string(defaultLevelNumber);
    ShowBanner(d);
    ShowPreview("level" + d, defaultLevelNumber);
}

void ChangeLevelBanner::OnPointerEnter() {
    const std::string& name = gameObject()->name();
    size_t i = name.find_first_of("0123456789");
    if (i == std::string::npos) return;
    // "B12Button" gives "12". When the digits run to the end of the name, the length is huge and
    // substr cuts it to what is there.
    std::string d = name.substr(i, name.find_first_not_of("0123456789", i) - i);
    int a = progress::FirstNumber(d);
    ShowBanner(d);
    if (defaultLevelNumber >= a)
        ShowPreview("level" + d, a);
    else
        ShowPreview("lockedLevel", 0);
}

void ChangeLevelBanner::ShowBanner(const std::string& d) {
    engine::Image* img = levelBanner.get();
    // Without a holder object for this number, both picture and label stay as they were.
    if (!img || !engine::Objects::Find("banner" + d)) return;
    if (const engine::Sprite* s = HolderSprite("banner" + d)) img->sprite = s;
    progress::SetTextBelow(img->gameObject(), progress::LevelLabel(progress::FirstNumber(d)));
}

void ChangeLevelBanner::ShowPreview(const std::string& holder, int level) {
    engine::Image* img = levelImagePreview.get();
    if (!img || !engine::Objects::Find(holder)) return;
    const engine::Sprite* s = HolderSprite(holder);
    // Holders of levels without a picture of their own take the level's preview when it exists.
    if (!s && level > 0) s = progress::LevelPreview(level);
    img->sprite = s;
    // Disabled when there is no picture, so that no blank image is drawn.
    img->SetEnabled(s != nullptr);
}

// ---- the banner of a level ----------------------------------------------------------------

void ShowLevelBannerInCanvas::Start() {
    uiImage = GetComponent<engine::Image>();
    sceneName = engine::SceneManager::activeSceneName();
    int a = progress::TrailingNumber(sceneName);
    // "B26" gives entry 25. A scene name with no number at its end uses entry 0 for the picture
    // and an empty label.
    size_t entry = a > 0 ? static_cast<size_t>(a - 1) : 0;
    if (engine::Image* img = uiImage.get()) {
        if (entry < LevelBannerList.size() && LevelBannerList[entry]) img->overrideSprite = LevelBannerList[entry];
        progress::SetTextBelow(gameObject(), a > 0 ? progress::LevelLabel(a) : std::string());
    }
    StartRoutine(Fade(true));
}

// Holds the banner for a second, then lowers its alpha by the frame time, so the fade takes about
// one second at any frame rate. The image is fetched anew in each frame because it may be gone
// after a wait.
engine::Routine ShowLevelBannerInCanvas::Fade(bool fadeAway) {
    co_await engine::Seconds{1};
    if (!fadeAway) co_return;
    for (float i = 1; i >= 0; i -= engine::Time::deltaTime()) {
        if (engine::Image* img = uiImage.get()) img->color = {1, 1, 1, i};
        co_await engine::NextFrame{};
    }
    // The loop can end with a little alpha left, for example when 0.01 remains and the frame took
    // 0.016, so the last value is set outright.
    if (engine::Image* img = uiImage.get()) img->color = {1, 1, 1, 0};
}

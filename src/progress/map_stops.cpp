/*
 * Builds a user-interface mark for each level and pins it to the level's map station. Start reads
 * the stored progress once, creates the marks in level order and appends them to stops_, so index
 * i there matches kMapStations[i]. LateUpdate then moves and scales the marks, while their look
 * stays as Start chose it.
 */
#include "progress/map_stops.h"

#include <algorithm>
#include <string>

#include "levels/level_catalogue.h"

// A best score above zero counts as won even beyond levelPassed, so that test comes first. With
// levelPassed 3, level 3 is Done, 4 is Open and 5 is Locked, unless 5 has a score.
MapStops::Look MapStops::LookOf(int level, int levelPassed, int bestScore) {
    if (level <= levelPassed || bestScore > 0) return Look::Done;
    if (level == levelPassed + 1) return Look::Open;
    return Look::Locked;
}

void MapStops::Start() {
    engine::RectTransform* parent = container.get();
    if (!parent) return;
    int passed = engine::PlayerPrefs::GetInt("LevelPassed");
    for (int n = 1; n <= levels::kLevelCount; ++n) {
        int best = engine::PlayerPrefs::GetInt("Level" + std::to_string(n) + "BestScore");
        Look look = LookOf(n, passed, best);
        engine::GameObject* stop = engine::Objects::Create("Stop" + std::to_string(n), parent->transform());
        auto* rt = stop->AddComponent<engine::RectTransform>();
        // Anchored to the container's lower left corner, so LateUpdate can write screen
        // coordinates divided by the canvas scale.
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0.5f, 0.5f};
        rt->sizeDelta = {dotSize, dotSize};
        auto* img = stop->AddComponent<engine::Image>();
        img->sprite = look == Look::Done ? doneSprite : (look == Look::Open ? openSprite : lockedSprite);
        img->raycastTarget = false;  // the map's own arrows and buttons choose the level
        if (look != Look::Locked) {
            engine::GameObject* label = engine::Objects::Create("Number", stop->transform());
            auto* lrt = label->AddComponent<engine::RectTransform>();
            lrt->anchorMin = {0, 0};
            lrt->anchorMax = {1, 1};
            lrt->sizeDelta = {0, 0};
            lrt->anchoredPosition = {0, -dotSize * 0.04f};
            auto* t = label->AddComponent<engine::Text>();
            t->text = std::to_string(n);
            t->fontSize = fontSize;
            t->bold = true;
            t->alignment = engine::TextAnchor::MiddleCenter;
            t->color = numberColor;
            t->resizeTextForBestFit = true;
            t->resizeTextMinSize = 12;
        }
        stops_.push_back(rt);
    }
    // Places the new marks right away, without waiting for the next LateUpdate.
    LateUpdate();
}

// Each mark sits on its stop's screen point, however the camera has moved.
void MapStops::LateUpdate() {
    engine::Camera* cam = engine::Camera::main();
    engine::RectTransform* parent = container.get();
    engine::Canvas* canvas = parent ? parent->canvas() : nullptr;
    if (!cam || !canvas) return;
    float k = canvas->scaleFactor();
    if (k <= 0) return;
    // A map drawn larger than its tall layout (across a wide screen) takes its marks with it;
    // a narrow phone keeps them at their own size.
    constexpr float kTallUnitsPerWorld = 1920.0f / 480.0f;  // the tall layout: the map's 480 units high
    // At 12 pixels per world unit and a canvas scale of 2, a world unit spans 6 canvas units, so
    // grow is 6 / 4 = 1.5. At 6 pixels it would be 0.75 and is held at 1.
    float grow = std::max(1.0f, cam->pixelsPerUnit() / k / kTallUnitsPerWorld);
    engine::Vec3 scale{grow, grow, 1};
    for (size_t i = 0; i < stops_.size() && i < levels::kMapStations.size(); ++i) {
        engine::RectTransform* rt = stops_[i].get();
        if (!rt) continue;
        engine::Vec3 p = cam->WorldToScreenPoint(levels::kMapStations[i]);
        rt->anchoredPosition = {p.x / k, p.y / k};
        if (rt->transform()->localScale() != scale) rt->transform()->SetLocalScale(scale);
    }
}

/*
 * Fills the panel after a win and leads on from it. CompletedLevel() must run before
 * GoNextLevel(), which counts on from the level stored there.
 */
#include "progress/level_complete_screen.h"

#include "progress/go_home.h"

void LevelCompleteScreen::CompletedLevel(int lev, ScoreboardController* sc) {
    level = lev;
    scoreboardController = sc;
    if (levelBanner && lev >= 1 && lev <= levels::kLevelCount) levelBanner->sprite = levelBannersArray[lev - 1];
    // Without a scoreboard only the banner changes.
    if (!sc) return;
    // Comes before the getters below, so that they are read after this play's score has been
    // processed.
    sc->processFinalScore(level);
    if (currentScore) currentScore->text = sc->getNumMovesMade() + "\n" + sc->getTotalTime();
    if (bestScore) bestScore->text = "| " + sc->getBestNumMovesMade() + "\n| " + sc->getBestTotalTime();
    ScoreboardController::drawStars(sc->getScore(), starSpritesArray, starsArray);
    for (auto& e : uiElementsArray)
        if (engine::GameObject* g = e.get()) g->SetActive(false);
}

void LevelCompleteScreen::GoNextLevel() {
    if (engine::Component* f = gameObject()->GetComponentByName("FinalWinBlockController"))
        if (const engine::MethodInfo* m = f->type()->Method("BeatFinalLevel")) m->call(f, engine::BindArg{});
    // The last level has no successor to load.
    if (level != GoHome::numLevels) engine::SceneManager::LoadSceneAsync("B" + std::to_string(level + 1));
}

/*
 * Times a play, turns its move count into a score and keeps the best values per level in
 * PlayerPrefs. Start opens the clock, and processFinalScore closes it, rates the play and saves.
 * That save also builds the keys which getBestNumMovesMade and getBestTotalTime read, so both need
 * processFinalScore first on the same object; getBestScore builds its own key.
 */
#include "progress/scoreboard_controller.h"

#include <cmath>

using engine::PlayerPrefs;

void ScoreboardController::Start() {
    levelStartTime = engine::Time::time();
    numMovesMade = 0;
}

// Falls linearly from 6 at par to 1 at 1.8 times par, rounded up. With par 10 the worst is 18: 14
// moves give f = 4/8 = 0.5, then 3.5, which rounds to the even 4.
int ScoreboardController::ScoreFor(int level, int m) {
    if (level < 1 || level > levels::kLevelCount) return 0;
    int par = bestScoreNumMoves[level - 1];
    int worst = static_cast<int>(std::ceil(static_cast<float>(par) * 1.8f));
    float f = 0;
    // The middle branch needs par < m < worst, so its divisor cannot be zero.
    if (m <= par)
        f = 0;
    else if (m < worst)
        f = static_cast<float>(m - par) / static_cast<float>(worst - par);
    else
        f = 1;
    return static_cast<int>(engine::RoundHalfEven((1.0f - f) * 5.0f + 1.0f));
}

void ScoreboardController::processFinalScore(int level) {
    float elapsed = engine::Time::time() - levelStartTime;
    // Rounded to hundredths before it is stored: 12.346 becomes 12.35.
    timeAtLevelFinish = engine::RoundHalfEven(elapsed * 100.0f) / 100.0f;
    // Levels outside the par table have no rating; the play still counts as finished.
    score = level >= 1 && level <= levels::kLevelCount ? ScoreFor(level, numMovesMade) : 0;
    saveBestStatsIfApplicable(timeAtLevelFinish, numMovesMade, score, level);
}

// Each record is kept separately, so the best time, moves and score may come from different plays.
// A first finish is stored whatever it is; after that a tie changes nothing.
void ScoreboardController::saveBestStatsIfApplicable(float timeInLevel, int, int totalScore, int n) {
    std::string lv = "Level" + std::to_string(n);
    bestTimeKey = lv + "BestTime";
    if (!PlayerPrefs::HasKey(bestTimeKey) || timeInLevel < PlayerPrefs::GetFloat(bestTimeKey))
        PlayerPrefs::SetFloat(bestTimeKey, timeInLevel);
    bestNumMovesMadeKey = lv + "BestNumMovesMade";
    if (!PlayerPrefs::HasKey(bestNumMovesMadeKey) || numMovesMade < PlayerPrefs::GetInt(bestNumMovesMadeKey))
        PlayerPrefs::SetInt(bestNumMovesMadeKey, numMovesMade);
    bestScoreKey = lv + "BestScore";
    engine::Debug::Log(bestScoreKey);
    if (!PlayerPrefs::HasKey(bestScoreKey) || PlayerPrefs::GetInt(bestScoreKey) < totalScore)
        PlayerPrefs::SetInt(bestScoreKey, totalScore);
}

std::string ScoreboardController::getBestNumMovesMade() const {
    return std::to_string(PlayerPrefs::GetInt(bestNumMovesMadeKey));
}

std::string ScoreboardController::getBestTotalTime() const {
    return floatToTimeString(PlayerPrefs::GetFloat(bestTimeKey));
}

int ScoreboardController::getBestScore(int level) const {
    return PlayerPrefs::GetInt("Level" + std::to_string(level) + "BestScore");
}

// 75.5 seconds gives "1:15:50". From 1000 minutes on the hundredths are dropped.
std::string ScoreboardController::floatToTimeString(float t) {
    auto pad2 = [](int v) {
        std::string s = std::to_string(v);
        return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
    };
    std::string minutes = std::to_string(static_cast<int>(t / 60.0f));
    std::string seconds = pad2(static_cast<int>(std::fmod(t, 60.0f)));
    std::string hundredths = pad2(static_cast<int>(std::fmod(t * 100.0f, 100.0f)));
    if (minutes.size() < 4) return minutes + ":" + seconds + ":" + hundredths;
    return minutes + ":" + seconds;
}

void ScoreboardController::drawStars(int score, const std::array<const engine::Sprite*, 4>& sprites,
                                     const std::array<engine::Ref<engine::Image>, 3>& stars) {
    // Rows are scores, columns the three stars, values indexes into sprites: score 3 draws sprites
    // 2, 1 and 0. A score outside 0 to 6 leaves the images as they were.
    static const int table[7][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {2, 2, 1}, {2, 3, 2}};
    if (score < 0 || score > 6) return;
    for (int i = 0; i < 3; ++i)
        if (engine::Image* img = stars[i].get()) img->sprite = sprites[table[score][i]];
}

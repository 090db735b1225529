// Counts the moves and time of one play, rates it in half stars against the level's
// par, and keeps the best results of each level in the stored settings.
#pragma once

#include <array>
#include <string>

#include "levels/level_table.h"
#include "platform/render_model.h"
#include "platform/ui.h"

class ScoreboardController : public engine::Component {
public:
    // The par of each level, index level - 1: the catalogue's table.
    static constexpr const std::array<int32_t, levels::kLevelCount>& bestScoreNumMoves = levels::kLevelPars;

    void Start() override;

    void incrementNumMoves() { ++numMovesMade; }
    void processFinalScore(int level);
    int getScore() const { return score; }
    std::string getNumMovesMade() const { return std::to_string(numMovesMade); }
    std::string getTotalTime() const { return floatToTimeString(timeAtLevelFinish); }
    std::string getBestNumMovesMade() const;
    std::string getBestTotalTime() const;
    int getBestScore(int level) const;
    static void drawStars(int score, const std::array<const engine::Sprite*, 4>& starSpritesArray,
                          const std::array<engine::Ref<engine::Image>, 3>& starsArray);

    static std::string floatToTimeString(float time);
    // The score a play of `moves` moves earns on `level`, 1 to 6.
    static int ScoreFor(int level, int moves);

    int numMoves() const { return numMovesMade; }
    // An undo takes the count back to what it was before the action it undoes.
    void setNumMovesMade(int moves) { numMovesMade = moves; }

    static void reflect(engine::Reflector<ScoreboardController>& r) { (void)r; }

private:
    void saveBestStatsIfApplicable(float timeInLevel, int numMoves, int totalScore, int levelNumber);

    float levelStartTime = 0;
    float timeAtLevelFinish = 0;
    int32_t numMovesMade = 0;
    int32_t score = 0;
    std::string bestTimeKey, bestNumMovesMadeKey, bestScoreKey;
};

/*
 * Ends a level when the player touches the goal, saving progress and loading the next scene, and
 * logs other contacts.
 */
#include "directcontrol/win_collision.h"

void WinCollision::OnControllerColliderHit(engine::Component* hit) {
    // Touching the goal again while the next scene is on its way changes nothing.
    if (!hit || !hit->CompareTag("Goal") || won_) return;
    won_ = true;
    if (auto* s = winSound.get()) s->Play();
    sceneIndex = engine::SceneManager::activeSceneBuildIndex();
    levelPassed = engine::PlayerPrefs::GetInt("LevelPassed", 0);
    // Progress only goes up: with 5 stored, winning scene 3 again leaves 5.
    if (levelPassed < sceneIndex) engine::PlayerPrefs::SetInt("LevelPassed", sceneIndex);
    engine::SceneManager::LoadScene(nextLevel);
}

void TouchedFinish::OnCollisionEnter(engine::Component* other) {
    engine::Debug::Log("colliding");
    engine::Debug::Log("collision");
    if (other && other->gameObject()->name() == "FinishBlock") engine::Debug::Log("Got to finish");
}

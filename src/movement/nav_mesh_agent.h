// The movement engine driven by a navigation-mesh agent: a press picks a destination on the
// walkable tops, the planned path is walked in grid steps and jumps cross the off-mesh links.
// CCTutorialMGR puts one of three prepared characters into the scene.
#pragma once

#include "movement/isometric_movement.h"
#include "platform/navigation.h"
#include "platform/ui.h"

namespace Zephra::Isometric {

class KeyInputAssist;

// Replaces both halves of the base movement: steps come from the agent's path, and displacement is
// carried out by the agent instead of the transform. Without an agent most operations do nothing
// or report failure.
class IsometricNavMeshAgent : public IsometricMovement {
public:
    bool IsCustomTravalOffMesh = true;
    // Doubles as the state flag for a crossing: any handle other than the empty one means JumpOver
    // is in progress.
    engine::Routine::Handle OffMeshAction{};
    engine::Ref<engine::NavMeshAgent> NMAgent;
    // The agent's resting height offset, read once in Start. A later change to the agent's own
    // value is lost at the next jump reset.
    float _baseOffset = 0;

    bool isOnCustomOffMeshAction() const { return OffMeshAction != engine::Routine::Handle{}; }
    bool isOnGround() override;
    bool isRemainingDistanceForNMA();
    // In grid mode input is accepted even during a crossing, as directions can wait in the queue.
    // In free mode it has to wait.
    bool isControllable() const { return bSnapToGroundGrid || !isOnCustomOffMeshAction(); }

    bool ClickToMove(Vec3& destination);
    bool SetDestination(Vec3& vDest, bool bDirectly);
    void ResetPath();
    // Both arguments are outputs and are overwritten even when the result is false.
    bool GetTDFromPath(Vec3& vTranslate, Vec3& vDestination);
    bool HorizontalRayCast(Vec3 vTranslate);
    bool RayTest(Vec3 from, Vec3 to);

    void jumpReset() override;
    engine::Bounds GetBounds() override;
    bool Grounding(Vec3 position, float fRayLength) override;
    int SortingOrder_Adjustment() override;
    bool EnQueueDirection(InGameDirection dir) override;
    void DirectTranslate(Vec3 vTranslate) override;
    Vec3 GetHorizontalMovementVector() override;
    Vec3 GetMovementVector() override;
    void ApplyMovement(Vec3 vMovement) override;
    void Arrival() override;
    void Start() override;
    void OnDestroy() override;

    static void reflect(engine::Reflector<IsometricNavMeshAgent>& r) {
        r.base<IsometricMovement>()
            .field("IsCustomTravalOffMesh", &IsometricNavMeshAgent::IsCustomTravalOffMesh)
            .field("NMAgent", &IsometricNavMeshAgent::NMAgent);
    }

private:
    engine::Routine JumpOver();
    void StopJumpOver();
};

class CCTutorialMGR : public engine::Component {
public:
    // An empty name is allowed: Create then removes the current character and puts none in its
    // place.
    std::string simpleCC, advancedCC, navCC;  // object templates
    engine::Ref<engine::GameObject> ccInstance;
    engine::Ref<engine::Transform> startingPoint;
    // Height above the starting point at which a new character appears, so a start at height 2
    // places it at 3 by default.
    float fDropHeight = 1;
    engine::Ref<KeyInputAssist> inputAssist;
    engine::Ref<engine::Text> CCTypeText, CCTypeDescText, KeyText;

    // The scene begins with the navigation-mesh character.
    void Start() override { NavMeshAgentCC(); }
    void SimpleCC() { Create(simpleCC); }
    void AdvanceCC() { Create(advancedCC); }
    void NavMeshAgentCC() { Create(navCC); }
    std::string CCType() const;

    // The three switch methods are registered as well as the fields, so they can be called by
    // name.
    static void reflect(engine::Reflector<CCTutorialMGR>& r) {
        r.field("simpleCC", &CCTutorialMGR::simpleCC)
            .field("advancedCC", &CCTutorialMGR::advancedCC)
            .field("navCC", &CCTutorialMGR::navCC)
            .field("startingPoint", &CCTutorialMGR::startingPoint)
            .field("fDropHeight", &CCTutorialMGR::fDropHeight)
            .field("inputAssist", &CCTutorialMGR::inputAssist)
            .field("CCTypeText", &CCTutorialMGR::CCTypeText)
            .field("CCTypeDescText", &CCTutorialMGR::CCTypeDescText)
            .field("KeyText", &CCTutorialMGR::KeyText)
            .method("SimpleCC", &CCTutorialMGR::SimpleCC)
            .method("AdvanceCC", &CCTutorialMGR::AdvanceCC)
            .method("NavMeshAgentCC", &CCTutorialMGR::NavMeshAgentCC);
    }

private:
    void Create(const std::string& templ);
};

}  // namespace Zephra::Isometric

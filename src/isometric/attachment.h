// Attachment records: what a search through a tile's hierarchy found (a component, or a
// small record made per object), with the depth of its object below the start of the search.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "platform/render_model.h"

namespace Zephra::Isometric {

class IGameObject {
public:
    virtual ~IGameObject() = default;
    virtual engine::GameObject* gameObject() const = 0;
};

class IAttachment {
public:
    virtual ~IAttachment() = default;
    virtual int IndentLevel() const = 0;
    virtual bool Init(engine::GameObject* _obj, int _indentLevel) = 0;
    virtual void Clear() = 0;
};

class IFloatValue {
public:
    virtual ~IFloatValue() = default;
    virtual float FloatValue() const = 0;
    virtual void SetFloatValue(float v) = 0;
};

// T is a component type (found on the object) or a plain record (made anew per object).
template <class T> class Attachment : public IAttachment, public IGameObject {
public:
    static constexpr bool kComponent = std::is_base_of_v<engine::Component, T>;
    using Holder = std::conditional_t<kComponent, engine::Ref<T>, std::shared_ptr<T>>;

    Holder AttachedObj{};
    int indentLevel = 0;

    int IndentLevel() const override { return indentLevel; }
    T* get() const { return AttachedObj.get(); }

    bool Init(engine::GameObject* _obj, int _indentLevel) override {
        Clear();
        indentLevel = _indentLevel;
        if constexpr (kComponent)
            AttachedObj = _obj ? _obj->GetComponent<T>() : nullptr;
        else
            AttachedObj = std::make_shared<T>();
        return static_cast<bool>(AttachedObj);
    }

    void Clear() override {
        indentLevel = 0;
        AttachedObj = Holder{};
    }

    engine::GameObject* gameObject() const override {
        T* t = AttachedObj.get();
        if (!t) return nullptr;
        if constexpr (kComponent)
            return t->gameObject();
        else if constexpr (std::is_base_of_v<IGameObject, T>)
            return t->gameObject();
        else
            return nullptr;
    }
};

// The records of a hierarchy, parent first, then each child's subtree in child order.
template <class T> class AttachmentHierarchy {
public:
    bool bFoldout = true;
    std::vector<T> childList;

    // A negative iMaxDepth means no limit.
    bool Init(engine::GameObject* _obj, int _indentLevel, int iMaxDepth) {
        Clear();
        std::vector<T> found;
        Collect(_obj, _indentLevel, iMaxDepth, found);
        childList.insert(childList.end(), found.begin(), found.end());
        return !childList.empty();
    }

    void Clear() {
        bFoldout = true;
        childList.clear();
    }

private:
    static void Collect(engine::GameObject* obj, int level, int maxDepth, std::vector<T>& out) {
        if (!obj) return;
        T record;
        if (record.Init(obj, level)) out.push_back(record);
        if (maxDepth < 0 || level + 1 < maxDepth)
            for (engine::Transform* c : obj->transform()->children())
                Collect(c->gameObject(), level + 1, maxDepth, out);
    }
};

class Iso2DObject;
using AttachedIso2D = Attachment<Iso2DObject>;
using AttachedIso2Ds = AttachmentHierarchy<AttachedIso2D>;

// A transform and its sprite renderer (for the editor tools' depth pushing).
class TnS : public IGameObject {
public:
    engine::Ref<engine::Transform> _Transform;
    engine::Ref<engine::SpriteRenderer> _Sprr;

    engine::GameObject* gameObject() const override {
        engine::Transform* t = _Transform.get();
        return t ? t->gameObject() : nullptr;
    }
};

class Attachment_TnS : public Attachment<TnS>, public IFloatValue {
public:
    float fDepthFudge = 0;

    bool Init(engine::GameObject* _obj, int _indentLevel) override {
        bool set = Attachment<TnS>::Init(_obj, _indentLevel);
        if (set && _obj) {
            AttachedObj->_Transform = _obj->transform();
            AttachedObj->_Sprr = _obj->GetComponent<engine::SpriteRenderer>();
        }
        fDepthFudge = 0;
        return set;
    }
    float FloatValue() const override { return fDepthFudge; }
    void SetFloatValue(float v) override { fDepthFudge = v; }
};

using IsoHierarchy_TnS = AttachmentHierarchy<Attachment_TnS>;

}  // namespace Zephra::Isometric

#pragma once
// NFace: one shown character of a textbox as an object of its own (type face). The text
// layout makes one per laid-out character and keeps it in its textbox's lines; faces never
// enter the object tree and the object loader does not make them: the textbox draws,
// saves and loads its faces itself.
//
// A face is its own state record (no per-line history): the node and location every
// record has, plus the transform the layout places it with. Its glyph settings live in its
// face buffer. After a text was read its characters can fade towards a destination alpha
// while the next text shows (the read transition); the fade advances by the render time
// of the frames in which the textbox draws, so its length does not follow the frame rate.
//
// Core thread only.

#include "buffers/FaceBuffer.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <optional>

namespace krw {

class CTransform;

class NFace : public NObj, public NState_Abstract
{
public:
    struct ReadTransition
    {
        // The alpha the character fades to, 0 to 255.
        int32_t dest_alpha = 0;
        float transition_ms = 0.f;
        float time_passed_ms = 0.f;

        // From 1 at the start, linearly, to dest_alpha / 255 once the time has passed; a
        // length of 0 or less counts as finished.
        float GetAlphaFactor() const;
        friend bool operator==(const ReadTransition&, const ReadTransition&) = default;
    };

    NFace();
    ~NFace() override;

    static std::shared_ptr<NFace> Create();
    // The face of a saved "obj" element; none, with an error line naming the check, when
    // the element is empty or does not fit, or its font cannot be had.
    static std::shared_ptr<NFace> CreateFromData(const pugi::xml_node& obj_node);

    CFaceBuffer& GetFaceBuffer() { return _faceBuffer; }
    const CFaceBuffer& GetFaceBuffer() const { return _faceBuffer; }
    CTransform& GetTransform();

    // Runs the components and the object update; advances a started read transition by
    // the render delta, or drops it outside gameplay mode.
    void Update() override;
    // Faces are drawn by their textbox only.
    void Render() override {}
    void SaveToData(pugi::xml_node obj_node) override;
    NState_Abstract& GetAbstractState(const NStateGetMethod& method = NStateGetMethod::GET) override { return *this; }

    // The fill and the outline pass at the reveal alpha (0 to 255), times the read
    // transition's factor while it runs, with matrix x the face's world matrix.
    void DrawFill(CComponentContainer& textboxState, const glm::mat4& matrix, int32_t alpha);
    void DrawOutline(CComponentContainer& textboxState, const glm::mat4& matrix, int32_t alpha);
    // The alpha factor of both passes for the reveal alpha.
    float GetDrawAlpha(int32_t alpha) const;

    // The first transition stays: a later one changes nothing.
    void SetReadTransition(const ReadTransition& transition);
    // Starts the transition when there is one.
    void StartReadTransition();
    const std::optional<ReadTransition>& GetReadTransition() const { return _read_transition; }
    bool IsReadTransitionStarted() const { return _started_read_transition; }

private:
    CFaceBuffer _faceBuffer;
    std::optional<ReadTransition> _read_transition;
    bool _started_read_transition = false;
};

} // namespace krw

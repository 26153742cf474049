#pragma once
// CRenderable: how an object is drawn: in which camera space, with which blend mode, and
// whether it takes part in the picture drawn for a save file's thumbnail.

#include "components/Component.h"
#include "render/BlendMode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace krw {

// The camera space of an object; the camera manager turns it into projection and view.
enum class CameraRelationship : int32_t
{
    none = 0,     // follows the camera mode
    on_camera = 1, // fixed to the screen
    view2D = 2,
    view3D = 3,
    lock_y = 4,   // placed relative to the camera's y only
    lock_xy = 5,  // placed relative to the camera's x and y
    system = 6,   // the camera manager's own drawing; never parsed from a script
};

class CRenderable : public CComponent
{
public:
    static constexpr int32_t kFirstCameraRelationship = 0;
    static constexpr int32_t kLastCameraRelationship = 6;

    // What ParseCameraRelationship found.
    struct ParsedCameraRelationship
    {
        // None: the caller keeps its own default.
        std::optional<int32_t> relationship;
        // Whether the token at the index was a camera-relationship word.
        bool matched = false;
    };

    CRenderable() = default;
    CRenderable(const CRenderable&) = default;
    ~CRenderable() override;

    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // None (after the data check) for an element of another name. Missing values take the
    // defaults; a camera relationship outside 0 to 6, or a blend factor or equation GL ES
    // does not take, is an error line and the default.
    static std::unique_ptr<CRenderable> CreateFromData(const pugi::xml_node& component_node);

    // Always while no thumbnail is drawn; during one, only named objects whose names the
    // screenshot exclusion does not match ("NOT SAVING IN SS: {}" for the others).
    bool IsRenderable() const;

    // The camera-relationship word at tokens[index] ("on_camera", "lock_y", "lock_xy",
    // "2DView", "3DView", in any configured language); the running parser's auto_on_camera
    // turns every answer into on_camera, while matched keeps what the word was.
    static ParsedCameraRelationship ParseCameraRelationship(const std::vector<std::wstring>& tokens, int32_t index);

    int32_t _camera_relationship = static_cast<int32_t>(CameraRelationship::none);
    // Carried along for the walk-area images; nothing here reads it.
    int32_t _same_z_resolution = 0;
    BlendMode blendMode;
};

} // namespace krw

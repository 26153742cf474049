// Handlers of the particle commands: particleMaker makes a maker under the root; the range
// commands write the ranges from which a maker draws the values of every particle it
// spawns from then on (its line-tracked state, so they follow rollback and saves).

#include "buffers/TextureMgr.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/entity/EntityCreation.h"
#include "components/ColourComponent.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "sprites/particles/NParticleMaker.h"
#include "tweens/TweenHelper.h"

#include <functional>
#include <span>
#include <string>

namespace krw {

namespace {

using Values = std::span<const std::wstring>;
using Vector3 = CoreMath::Vector3<float>;

// Number words have passed the number check (at most eight digits before the point), so
// the standard conversions cannot fail.
float ParticleFloatOf(const std::wstring& token)
{
    return std::stof(token);
}

int32_t ParticleIntegerOf(const std::wstring& token)
{
    return std::stoi(token);
}

Vector3 VectorOf(Values values, size_t first)
{
    return {ParticleFloatOf(values[first]), ParticleFloatOf(values[first + 1]), ParticleFloatOf(values[first + 2])};
}

CoreMath::Colour ColourOf(Values values, size_t first)
{
    return CoreMath::Colour(static_cast<float>(ParticleIntegerOf(values[first])), static_cast<float>(ParticleIntegerOf(values[first + 1])),
                            static_cast<float>(ParticleIntegerOf(values[first + 2])),
                            static_cast<float>(ParticleIntegerOf(values[first + 3])));
}

// The minimum and maximum zoom of 2 (a, b: every axis), 4 (x and y of each, z 100) or 6
// percent values.
std::pair<Vector3, Vector3> ZoomVectorsOf(Values values)
{
    float v[6];
    for (size_t i = 0; i < values.size(); ++i)
        v[i] = NHelper::percentStringToFloat(values[i]);
    if (values.size() == 2)
        return {{v[0], v[0], v[0]}, {v[1], v[1], v[1]}};
    if (values.size() == 4)
        return {{v[0], v[1], 100.f}, {v[2], v[3], 100.f}};
    return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
}

// What a range command reads after its targets.
enum class ValueKind
{
    numbers,  // exactly this many number words (more words are not read)
    percents, // every word a percent, 2, 4 or 6 of them
};

using Write = std::function<void(sParticleMaker& state, Values values)>;

// The common steps of the range commands: the targets as the tween commands read them, the
// value words checked (15 writes nothing), then every particle maker among the targets
// written on a state entry of the current line; other objects are passed over with a
// warning.
CommandResult WriteRanges(const ParseInfo& info, ValueKind kind, size_t count, const Write& write)
{
    CTweenHelper::TokenView tokens(info.tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const size_t first = static_cast<size_t>(selection.index) + 1;
    if (first > tokens.size())
        return CMD_INVALID_TOKENS;
    Values values = tokens.subspan(first);
    if (kind == ValueKind::numbers)
    {
        if (values.size() < count)
            return CMD_INVALID_TOKENS;
        values = values.first(count);
        if (!NHelper::checkStringsAreNumbers(values))
            return CMD_INVALID_TOKENS;
    }
    else
    {
        if (values.size() != 2 && values.size() != 4 && values.size() != 6)
            return CMD_INVALID_TOKENS;
        for (const std::wstring& value : values)
            if (!NHelper::checkStringIsPercent(value))
                return CMD_INVALID_TOKENS;
    }
    for (const std::shared_ptr<NObj>& obj : selection.objs)
    {
        const auto maker = obj->GetNType() == NType::particle_maker ? std::dynamic_pointer_cast<NParticleMaker>(obj)
                                                                     : nullptr;
        if (!maker)
        {
            Log(LogType::Warning,
                fmt::format(L"object: '{}' is not of type: particle_maker. skipping.", obj->GetName()));
            continue;
        }
        write(maker->GetState(NStateGetMethod::PUSH), values);
    }
    return CMD_OK;
}

} // namespace

// particleMaker name image x y r lifetimeMin lifetimeMax countMax (and particleMaker0,
// which starts transparent)
CommandResult NCommands::Execute_particleMaker(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring name = CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::particle_maker);
    if (!old)
        return CMD_ERROR;
    if (!NHelper::checkTokensAreNumbers(tokens, {3, 4, 5, 6, 7, 8}))
        return CMD_INVALID_TOKENS;
    const std::wstring image = CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(tokens[2]);
    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    if (const std::optional<CommandResult> fetch =
            CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(image, LIFETIME_DEFAULT, false))
        return *fetch;
    const std::shared_ptr<NParticleMaker> maker =
        NParticleMaker::Create(name, image, ParticleIntegerOf(tokens[3]), ParticleIntegerOf(tokens[4]), ParticleIntegerOf(tokens[5]),
                               ParticleIntegerOf(tokens[6]), ParticleIntegerOf(tokens[7]), ParticleIntegerOf(tokens[8]));
    if (!maker)
        return CMD_ERROR;
    maker->GetState().GetComponent<CColour>()->SetColour(EntityCreation::StartColour(info));
    return EntityCreation::ReplaceAndAdd(maker, *old, false);
}

// spawnDelayRange targets min max
CommandResult NCommands::Execute_spawnDelayRange(const ParseInfo& info)
{
    return WriteRanges(info, ValueKind::numbers, 2, [](sParticleMaker& state, Values values) {
        state.spawn_delay_min_ms = ParticleFloatOf(values[0]);
        state.spawn_delay_max_ms = ParticleFloatOf(values[1]);
    });
}

// positionRange targets x1 y1 z1 x2 y2 z2
CommandResult NCommands::Execute_positionRange(const ParseInfo& info)
{
    return WriteRanges(info, ValueKind::numbers, 6, [](sParticleMaker& state, Values values) {
        state.pos_range_min = VectorOf(values, 0);
        state.pos_range_max = VectorOf(values, 3);
    });
}

// rotationRange targets min max: the start and the end range alike.
CommandResult NCommands::Execute_rotationRange(const ParseInfo& info)
{
    return WriteRanges(info, ValueKind::numbers, 2, [](sParticleMaker& state, Values values) {
        state.rotation_range_min = state.rotation_range_end_min = {ParticleFloatOf(values[0]), 0.f, 0.f};
        state.rotation_range_max = state.rotation_range_end_max = {ParticleFloatOf(values[1]), 0.f, 0.f};
    });
}

// endRotationRange targets min max
CommandResult NCommands::Execute_endRotationRange(const ParseInfo& info)
{
    return WriteRanges(info, ValueKind::numbers, 2, [](sParticleMaker& state, Values values) {
        state.rotation_range_end_min = {ParticleFloatOf(values[0]), 0.f, 0.f};
        state.rotation_range_end_max = {ParticleFloatOf(values[1]), 0.f, 0.f};
    });
}

// zoomRange targets 2, 4 or 6 percents: the start and the end range alike.
CommandResult NCommands::Execute_zoomRange(const ParseInfo& info)
{
    return WriteRanges(info, ValueKind::percents, 0, [](sParticleMaker& state, Values values) {
        const auto [min, max] = ZoomVectorsOf(values);
        state.zoom_range_min = state.zoom_range_end_min = min;
        state.zoom_range_max = state.zoom_range_end_max = max;
    });
}

// endZoomRange targets 2, 4 or 6 percents
CommandResult NCommands::Execute_endZoomRange(const ParseInfo& info)
{
    return WriteRanges(info, ValueKind::percents, 0, [](sParticleMaker& state, Values values) {
        const auto [min, max] = ZoomVectorsOf(values);
        state.zoom_range_end_min = min;
        state.zoom_range_end_max = max;
    });
}

// velocityRange targets x1 y1 z1 x2 y2 z2
CommandResult NCommands::Execute_velocityRange(const ParseInfo& info)
{
    return WriteRanges(info, ValueKind::numbers, 6, [](sParticleMaker& state, Values values) {
        state.velocity_range_min = VectorOf(values, 0);
        state.velocity_range_max = VectorOf(values, 3);
    });
}

// acceleration targets x y z
CommandResult NCommands::Execute_acceleration(const ParseInfo& info)
{
    return WriteRanges(info, ValueKind::numbers, 3,
                       [](sParticleMaker& state, Values values) { state.acceleration = VectorOf(values, 0); });
}

// RGBARange targets r1 g1 b1 a1 r2 g2 b2 a2 (integers, not range-checked): the start and
// the end range alike.
CommandResult NCommands::Execute_RGBARange(const ParseInfo& info)
{
    return WriteRanges(info, ValueKind::numbers, 8, [](sParticleMaker& state, Values values) {
        state.colour_range_start_min = state.colour_range_end_min = ColourOf(values, 0);
        state.colour_range_start_max = state.colour_range_end_max = ColourOf(values, 4);
    });
}

// endRGBARange targets r1 g1 b1 a1 r2 g2 b2 a2
CommandResult NCommands::Execute_endRGBARange(const ParseInfo& info)
{
    return WriteRanges(info, ValueKind::numbers, 8, [](sParticleMaker& state, Values values) {
        state.colour_range_end_min = ColourOf(values, 0);
        state.colour_range_end_max = ColourOf(values, 4);
    });
}

} // namespace krw

#pragma once
// krw::NStream: one loaded file. The bytes as the loader read them (already deciphered
// where the ciphered layout applies), the path under which they were asked for, whether
// they came from the patch overlay, their text decoded on first request, and whether a
// decoder refused them.
//
// Every stream is counted in the loaded-data counter: its bytes from creation, its text
// once decoded, both taken off again when the stream goes.

#include "resources/NFilepath.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace krw {

class NStream
{
    struct PrivateTag
    {
    };

public:
    // Moves the bytes in, drops their spare capacity and counts them.
    static std::shared_ptr<NStream> Create(const NFilepath& path, std::string bytes, std::wstring sourcePrefix);

    NStream(PrivateTag, const NFilepath& path, std::string bytes);
    ~NStream();
    NStream(const NStream&) = delete;
    NStream& operator=(const NStream&) = delete;

    const std::string& data() const { return _data; }
    const NFilepath& filepath() const { return _path; }
    // "Patch/" when the bytes came from the patch overlay, otherwise empty.
    const std::wstring& GetSourcePrefix() const { return _sourcePrefix; }
    // The bytes decoded as UTF-8 (NHelper::fromUtf8: bytes that are not valid UTF-8 give
    // "invalid_string"), decoded once and kept. Not safe to ask from two threads at once for
    // a stream not yet decoded.
    const std::wstring& GetText();

    // What a decoder said when it refused the bytes (an image that does not decode), so
    // that later users of the cached stream fail at once instead of decoding it again;
    // empty while none did. Any thread.
    void MarkUndecodable(std::string reason);
    std::optional<std::string> UndecodableReason() const;

private:
    NFilepath _path;
    std::string _data;
    std::wstring _sourcePrefix;
    std::shared_ptr<std::wstring> _text;
    mutable std::mutex _undecodableMutex;
    std::optional<std::string> _undecodable;
};

} // namespace krw

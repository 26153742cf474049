/*
 * Wraps bytes already read and keeps the loaded-data counter balanced: the sizes reported when the
 * bytes or the text are stored are the ones the destructor subtracts.
 */
#include "resources/NStream.h"

#include "foundation/Helper.h"
#include "resources/StreamMemory.h"

namespace krw {

std::shared_ptr<NStream> NStream::Create(const NFilepath& path, std::string bytes, std::wstring sourcePrefix)
{
    // make_shared needs a public constructor; the private tag type keeps outside code from naming
    // it.
    auto stream = std::make_shared<NStream>(PrivateTag{}, path, std::move(bytes));
    stream->_sourcePrefix = std::move(sourcePrefix);
    return stream;
}

NStream::NStream(PrivateTag, const NFilepath& path, std::string bytes)
    : _path(path)
    , _data(std::move(bytes))
{
    // A cached stream costs its file size, not the reader's spare buffer.
    _data.shrink_to_fit();
    releaseUnusedMemoryAutoBound(_data.size());
}

NStream::~NStream()
{
    SubtractStreamMemory(_data.size());
    if (_text)
        SubtractStreamMemory(_text->size());
}

const std::wstring& NStream::GetText()
{
    if (!_text)
    {
        _text = std::make_shared<std::wstring>(NHelper::fromUtf8(_data));
        releaseUnusedMemoryAutoBound(_text->size());
    }
    return *_text;
}

void NStream::MarkUndecodable(std::string reason)
{
    std::lock_guard lock(_undecodableMutex);
    // The first reason stays; later refusals are dropped.
    if (!_undecodable)
        _undecodable = std::move(reason);
}

std::optional<std::string> NStream::UndecodableReason() const
{
    // The caller gets a copy made under the lock, so a later mark cannot change it.
    std::lock_guard lock(_undecodableMutex);
    return _undecodable;
}

} // namespace krw

#pragma once
// NMovie: the movie object (type movie). It owns one video buffer per opened file, ties the
// buffer to its CPlayable (play, pause and stop reach the buffer; the buffer's end reaches
// the playable), sets the buffer's volume every frame from its own volume and the master
// volume (no other group applies), draws it in the render pass and lets scripts that wait
// for the end of the movies read on.
//
// A wait for movies is released by any movie that has ended (once no tween runs on it),
// and by a movie object that goes: every parser of the stack in WAIT_MOVIEFIN or
// WAIT_MOVIEFIN_FREE is released, whatever its place. A movie whose file could not be
// opened counts as ended for this and draws nothing, so no wait can hang on it.
//
// The save record keeps the file, the repeat flag and the display settings; the position
// is not kept: a loaded movie starts from its beginning (paused on its first picture when
// it was saved paused). A movie saved after its end comes back ended, never heard again:
// hidden, or showing its last picture when its finish type keeps that.

#include "audio/video/sMovie.h"
#include "objects/StateObj.h"
#include "resources/NFilepath.h"

#include <memory>

namespace krw {

class VideoBuffer;

class NMovie : public StateObj<sMovie>
{
public:
    explicit NMovie(const std::wstring& name);
    ~NMovie() override;

    static std::shared_ptr<NMovie> Create(const std::wstring& name);
    // The loader of the save record; null (after a failed check) for an empty node.
    static std::shared_ptr<NMovie> CreateFromData(const pugi::xml_node& obj_node);

    // Installs the playable's state query and change handler, then marks it not_started.
    bool InitConnection();
    // Opens the object's first movie and starts it. False, with the error line, when the
    // file cannot be had or opened (the unopened buffer stays: it never plays nor draws),
    // and after a failed check when the object already had a movie.
    bool loadMovieFromFile(const NFilepath& path, bool repeat);
    // Replaces the movie by another file of the same picture size, playing from its start
    // with the same repeat flag. The current file answers true and changes nothing; any
    // failure keeps the old movie playing.
    bool updateMovieToFile(const NFilepath& path);
    // The buffer; null after a failed check when there is none.
    VideoBuffer* GetMovie();
    // The opened file; the default path without one.
    NFilepath GetFilepath();
    bool GetRepeat() const { return _repeat; }
    // The movie was opened and has reached its end, or it could not be opened: a buffer left
    // unopened (a restored movie whose file is gone) never ends, and a script waiting for it
    // would wait for ever.
    bool IsFinishedForWaits() const;

    void Update() override;
    void Render() override;
    void Release() override;
    void SaveToData(pugi::xml_node obj_node) override;

private:
    // The load above; atItsEnd opens the movie already ended instead of starting it,
    // decoding its last picture when lastPicture is set.
    bool loadMovieFromFile(const NFilepath& path, bool repeat, bool atItsEnd, bool lastPicture);
    // Makes every parser waiting for movies read on, wherever it sits on the stack: looking
    // at the topmost parser only, a parallel script above the waiting one would hold the
    // wait for as long as it runs.
    static void ReleaseMovieWaits();

    bool _repeat = false;
    std::unique_ptr<VideoBuffer> _movie;
};

} // namespace krw

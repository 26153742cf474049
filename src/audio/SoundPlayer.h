#pragma once
// SoundPlayer: one OpenAL source playing one AudioData, shared by the state records of the
// object that plays it (through its CSoundPlayer component). It answers what others ask of
// a playing sound: its state, gain, position, loop flag and the amplitude of the samples
// at the play position.
//
// The last known state follows the source: a source found stopped while the player
// believed it was playing has run out by itself and reads `ended` until it plays again;
// one stopped on request reads `stopped`.

#include <cstdint>
#include <memory>

namespace krw {

class AudioData;
enum class PlayState : uint8_t;

class SoundPlayer
{
public:
    // A player without audio and without a source: silent, its source state unknown.
    SoundPlayer();
    // A stopped source with the audio attached (the samples are uploaded now if they were
    // not) and a maximum gain of 10. An empty pointer is the failed check "buffer" and
    // gives a player without audio.
    explicit SoundPlayer(std::shared_ptr<AudioData> buffer);
    // Stops the source and detaches the audio before letting it go.
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts from the beginning (resumes a paused source).
    void play();
    // Starts and sets the loop flag; the known state is left for the next UpdateState.
    void playLooped(bool loop);
    // Pauses a source that plays; anything else stays as it is.
    void pause();
    void stop();

    // The source's state as a PlayState (AL_INITIAL not_started, AL_PLAYING playing,
    // AL_PAUSED paused, AL_STOPPED stopped; anything else, and no source (0), the failed
    // check "false", logged once per source and state, and unknown).
    static PlayState cur_source_status(uint32_t source);
    // Refreshes the known state from the source, with the `ended` rule, and answers it.
    PlayState UpdateState();
    PlayState GetKnownState() const { return _state; }

    // Gain in percent (100 = 1.0); OpenAL keeps the previous gain for a negative one.
    void SetVolume(float percent);
    float GetVolume() const;
    bool isLooping() const;
    float GetPlayingOffsetMs() const;
    void SetPlayingOffsetMs(float ms);

    // Stops the source, sets the audio's loop points with the audio detached, attaches it
    // again and restarts the source from the beginning when it was playing.
    void setLoopPoints(int32_t start_ms, int32_t end_ms);
    // The amplitude, 0 to 255 for full-scale data, of the one sample frame at the play
    // position moved by offset_ms; 0 before the start and past the end. The first call
    // decodes the file again (AudioData::getBufferData). Logs "amplitude: {}" while the
    // system variable logAmplitude is on.
    int getCurAmplitude(int32_t offset_ms);

    // The audio; the failed check "_buffer" for a player without audio.
    const std::shared_ptr<AudioData>& getAudioData() const;
    uint32_t GetSource() const { return _source; }

private:
    // The amplitude of one frame of samples in the audio's layout.
    int AmplitudeOfFrame(const uint8_t* at) const;

    PlayState _state;
    uint32_t _source = 0;
    std::shared_ptr<AudioData> _buffer;
};

} // namespace krw

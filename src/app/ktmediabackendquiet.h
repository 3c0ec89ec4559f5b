#pragma once

// Qt's media backend talks on stderr whenever a movie is first shown: the FFmpeg plugin lists
// its codecs and each hardware decoder it tries ("Checking HW context: vaapi", "Could not create
// hw context: …"), and the sound layer says when no sound server answers ("PulseAudioService:
// pa_context_connect() failed"). None of it is a failure the user must act on: a movie without
// hardware decoding is decoded by the processor, and one without a sound server plays silent.
// All of it goes through Qt's logging without a category of its own.
namespace ktapp {

// Turns off the debug output of Qt's uncategorized log, which only the media backend uses, and
// holds back the sound server's warnings with it. A user who asks for that output
// (QT_LOGGING_RULES="default.debug=true", which overrides the rules set here) gets all of it.
// Warnings and errors of every other kind pass as before. Call once, at the start of main, before
// other threads log.
void quietMediaBackend();

}  // namespace ktapp

#ifndef VORTAZ_STUDIO_SINKS_H
#define VORTAZ_STUDIO_SINKS_H

// The sinks of an end-to-end run, made with pactl: the tune is played into
// "tune" (the program records its monitor) and the program plays to
// "playback". Both are halves of one stereo null sink "studio", so one
// recording of its monitor holds the tune and what came back of it on one
// clock.
inline constexpr const char *studio_sinks_command =
    "pactl unload-module module-null-sink"
    " && pactl load-module module-null-sink sink_name=studio channels=2"
    " sink_properties=device.description=Studio >/dev/null"
    " && pactl load-module module-remap-sink sink_name=tune master=studio channels=1"
    " master_channel_map=front-left channel_map=mono remix=no"
    " sink_properties=device.description=Tune >/dev/null"
    " && pactl load-module module-remap-sink sink_name=playback master=studio channels=1"
    " master_channel_map=front-right channel_map=mono remix=no"
    " sink_properties=device.description=Playback >/dev/null";

#endif

/*
 * fsound_names.h - the layer's own names for the drivers that
 * FSOUND_GetDriverName and FSOUND_Record_GetDriverName list, beyond the
 * FSOUND calls: what the program matches a device named on its command
 * line against, and how it sees a recording of its own output.
 *
 * The identity is the backend's: a sound server's sink or source name, a
 * DirectSound device GUID in braces ("" for the primary device), a WinMM
 * device number; "" for NoSound. Texts stay valid for the life of the
 * process. Null, with FMOD_ERR_INVALID_PARAM, when the index is out of
 * range.
 */
#ifndef VORTAZ_FSOUND_NAMES_H
#define VORTAZ_FSOUND_NAMES_H

#ifdef __cplusplus
extern "C" {
#endif

const char *fsound_driver_identity(int id);
const char *fsound_record_driver_identity(int id);
/* The identity of the output driver whose monitor the recording driver is
   (it records what that output plays), or null: not a monitor, or an
   index out of range. */
const char *fsound_record_driver_monitor_of(int id);

#ifdef __cplusplus
}
#endif

#endif /* VORTAZ_FSOUND_NAMES_H */

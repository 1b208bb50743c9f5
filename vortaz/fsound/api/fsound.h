/*
 * fsound.h - the sound interface of vortaz: the FSOUND calls the capture
 * channel and its set-up dialogs make, on our own mixer and spectrum, with
 * PulseAudio, NoSound and non-realtime NoSound backends behind them.
 *
 * Callable from C and C++. Every call that reports success returns a signed
 * char: non-zero on success, 0 on failure with the reason in FSOUND_GetError().
 * Calls are meant for one thread (the program's main thread); the layer's own
 * threads stay behind this interface.
 */
#ifndef VORTAZ_FSOUND_H
#define VORTAZ_FSOUND_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles. */
typedef struct FSOUND_SAMPLE FSOUND_SAMPLE;
typedef struct FSOUND_DSPUNIT FSOUND_DSPUNIT;

/* Version this layer reports through FSOUND_GetVersion. */
#define FSOUND_VERSION 3.74f

/* Output types (FSOUND_SetOutput / FSOUND_GetOutput). 1 and 2 both mean the
   desktop sound server here; 12 is advanced only by FSOUND_Update. */
enum FSOUND_OUTPUTTYPES {
  FSOUND_OUTPUT_NOSOUND = 0,
  FSOUND_OUTPUT_WINMM = 1,
  FSOUND_OUTPUT_DSOUND = 2,
  FSOUND_OUTPUT_OSS = 4,
  FSOUND_OUTPUT_ESD = 5,
  FSOUND_OUTPUT_ALSA = 6,
  FSOUND_OUTPUT_NOSOUND_NONREALTIME = 12
};

/* Mixer types (FSOUND_SetMixer / FSOUND_GetMixer). All select the same
   floating-point mixer; the value is kept and reported back. */
enum FSOUND_MIXERTYPES {
  FSOUND_MIXER_AUTODETECT = 0,
  FSOUND_MIXER_BLENDMODE = 1,
  FSOUND_MIXER_MMXP5 = 2,
  FSOUND_MIXER_MMXP6 = 3,
  FSOUND_MIXER_QUALITY_AUTODETECT = 4,
  FSOUND_MIXER_QUALITY_FPU = 5,
  FSOUND_MIXER_QUALITY_MMXP5 = 6,
  FSOUND_MIXER_QUALITY_MMXP6 = 7
};

/* Error codes (FSOUND_GetError). */
enum FMOD_ERRORS {
  FMOD_ERR_NONE = 0,
  FMOD_ERR_BUSY = 1,            /* not allowed after FSOUND_Init */
  FMOD_ERR_UNINITIALIZED = 2,   /* FSOUND_Init was not called */
  FMOD_ERR_INIT = 3,            /* output device could not be opened */
  FMOD_ERR_ALLOCATED = 4,
  FMOD_ERR_PLAY = 5,
  FMOD_ERR_OUTPUT_FORMAT = 6,
  FMOD_ERR_COOPERATIVELEVEL = 7,
  FMOD_ERR_CREATEBUFFER = 8,
  FMOD_ERR_FILE_NOTFOUND = 9,
  FMOD_ERR_FILE_FORMAT = 10,
  FMOD_ERR_FILE_BAD = 11,
  FMOD_ERR_MEMORY = 12,
  FMOD_ERR_VERSION = 13,
  FMOD_ERR_INVALID_PARAM = 14,  /* bad handle, index or argument */
  FMOD_ERR_NO_EAX = 15,
  FMOD_ERR_CHANNEL_ALLOC = 16,  /* no free channel */
  FMOD_ERR_RECORD = 17,         /* recording device failed or went away */
  FMOD_ERR_MEDIAPLAYER = 18
};

/* Sample modes (FSOUND_Sample_Alloc / FSOUND_Sample_SetMode), a bit set. */
#define FSOUND_LOOP_OFF 0x00000001u
#define FSOUND_LOOP_NORMAL 0x00000002u
#define FSOUND_LOOP_BIDI 0x00000004u /* plays as a forward loop here */
#define FSOUND_8BITS 0x00000008u
#define FSOUND_16BITS 0x00000010u
#define FSOUND_MONO 0x00000020u
#define FSOUND_STEREO 0x00000040u
#define FSOUND_UNSIGNED 0x00000080u
#define FSOUND_SIGNED 0x00000100u

/* FSOUND_Init flags. */
#define FSOUND_INIT_ACCURATEVULEVELS 0x00000008u

/* Special channel and sample indices. */
#define FSOUND_FREE (-1)      /* FSOUND_PlaySound: any free channel */
#define FSOUND_UNMANAGED (-2) /* FSOUND_Sample_Alloc: no numbered slot */
#define FSOUND_ALL (-3)       /* FSOUND_StopSound: every channel */

/* Spectrum length of FSOUND_DSP_GetSpectrum, values 0..1. */
#define FSOUND_SPECTRUM_SIZE 512

/* --- set-up, before FSOUND_Init ------------------------------------------ */
float FSOUND_GetVersion(void);
signed char FSOUND_SetOutput(int outputtype);
signed char FSOUND_SetDriver(int driver);
signed char FSOUND_SetMixer(int mixer);

/* --- start and stop ------------------------------------------------------- */
signed char FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags);
void FSOUND_Close(void);
/* Mixes one block of 441 frames (10 ms) in FSOUND_OUTPUT_NOSOUND_NONREALTIME;
   other outputs mix on their own and this call only succeeds. */
signed char FSOUND_Update(void);

/* --- information ---------------------------------------------------------- */
int FSOUND_GetError(void);
int FSOUND_GetOutput(void);
int FSOUND_GetDriver(void);
int FSOUND_GetMixer(void);
int FSOUND_GetOutputRate(void);
int FSOUND_GetNumDrivers(void);
/* Null when the index is out of range. The text stays valid for the life
   of the process, whatever the driver lists do later. */
const char *FSOUND_GetDriverName(int id);

/* --- samples -------------------------------------------------------------- */
FSOUND_SAMPLE *FSOUND_Sample_Alloc(int index, int length, unsigned int mode,
                                   int deffreq, int defvol, int defpan,
                                   int defpri);
void FSOUND_Sample_Free(FSOUND_SAMPLE *sptr);
signed char FSOUND_Sample_SetMode(FSOUND_SAMPLE *sptr, unsigned int mode);
unsigned int FSOUND_Sample_GetMode(FSOUND_SAMPLE *sptr);
unsigned int FSOUND_Sample_GetLength(FSOUND_SAMPLE *sptr);
signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE *sptr, int *deffreq,
                                      int *defvol, int *defpan, int *defpri);

/* --- channels ------------------------------------------------------------- */
/* Returns the channel handle, or -1 on failure. */
int FSOUND_PlaySound(int channel, FSOUND_SAMPLE *sptr);
signed char FSOUND_StopSound(int channel);
signed char FSOUND_SetFrequency(int channel, int freq);
int FSOUND_GetFrequency(int channel);
signed char FSOUND_IsPlaying(int channel);
/* Playback cursor in sample frames from the start of the sample. */
unsigned int FSOUND_GetCurrentPosition(int channel);
/* Left and right level of what the channel plays now, 0..1. */
signed char FSOUND_GetCurrentLevels(int channel, float *l, float *r);

/* --- DSP and spectrum ----------------------------------------------------- */
FSOUND_DSPUNIT *FSOUND_DSP_GetFFTUnit(void);
signed char FSOUND_DSP_SetActive(FSOUND_DSPUNIT *unit, signed char active);
signed char FSOUND_DSP_GetActive(FSOUND_DSPUNIT *unit);
/* FSOUND_SPECTRUM_SIZE values 0..1 of the output mix, band i covering
   i * rate / 1024 Hz. The array belongs to the layer; the pointer stays the
   same while the sound system runs. Null when not running or the FFT unit
   is off. */
float *FSOUND_DSP_GetSpectrum(void);

/* --- recording ------------------------------------------------------------ */
int FSOUND_Record_GetNumDrivers(void);
const char *FSOUND_Record_GetDriverName(int id);
signed char FSOUND_Record_SetDriver(int driver);
int FSOUND_Record_GetDriver(void);
/* Records into the sample from its start; loop non-zero wraps at its end. */
signed char FSOUND_Record_StartSample(FSOUND_SAMPLE *sptr, signed char loop);
signed char FSOUND_Record_Stop(void);
/* Record cursor in sample frames of the recording started last; 0 until
   the first data arrive; -1 when no recording runs. */
int FSOUND_Record_GetPosition(void);

#ifdef __cplusplus
}
#endif

#endif /* VORTAZ_FSOUND_H */

// Togl 2.0's headers declare with _ANSI_ARGS_, which Tcl defines only with
// its deprecated interfaces; the check without them supplies it.
#ifndef _ANSI_ARGS_
#define _ANSI_ARGS_(x) x
#endif

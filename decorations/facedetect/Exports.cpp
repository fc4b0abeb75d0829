// The library's exports are g_NewFaceDetect and g_DelFaceDetect, defined
// with the detector object; this file only gives the shared library a
// source of its own.
#include "decorations/IFaceDetect.h"

#pragma once

// libfacedetect: finds faces in an 8-bit grey picture and, when asked, the
// 68 landmark points of each (0-16 jaw, 17-26 brows, 27-35 nose, 36-47 eyes,
// 48-67 mouth). Each detector writes into the caller's result buffer and
// returns a pointer to it: an int32 count, then count records of 142 int16
// (x, y, width, height, neighbour count, angle, 68 points as x, y). The
// buffer holds 1,382,400 bytes; no more records than fit are written.
//
// Models: the cascade folder "FaceDetect/Cascade" and the landmark model
// "FaceDetect/Landmarks" of the product's config.ini (the Debian packages'
// files when unset). A missing model gives no faces (or no landmarks) and
// one line on standard error. The landmark model is read by the first
// detection that wants landmarks and kept until facedetect_release_landmarks.
//
// Threads: any; calls are serialised inside.

#ifdef __cplusplus
extern "C" {
#endif

#define FACEDETECT_API __attribute__((visibility("default")))

// kind "frontal": the default frontal cascade.
FACEDETECT_API int* facedetect_frontal_Optimize(unsigned char* result, unsigned char* gray, int width,
                                                int height, int stride, float scale, int minNeighbours,
                                                int minSize, int maxSize, int landmarks, int last);
// Frontal faces of surveillance pictures: the alternative frontal cascade.
FACEDETECT_API int* facedetect_frontal_surveillance_Optimize(unsigned char* result, unsigned char* gray,
                                                             int width, int height, int stride, float scale,
                                                             int minNeighbours, int minSize, int maxSize,
                                                             int landmarks, int last);
// Frontal and profile faces (both directions).
FACEDETECT_API int* facedetect_multiview_reinforce_Optimize(unsigned char* result, unsigned char* gray,
                                                            int width, int height, int stride, float scale,
                                                            int minNeighbours, int minSize, int maxSize,
                                                            int landmarks, int last);
// Drops the cascades (read again on the next call); the landmark model
// stays.
FACEDETECT_API int Close_detectface(void);
// Gives the landmark model back (read again by the next detection that
// wants landmarks); 1 when one was held.
FACEDETECT_API int facedetect_release_landmarks(void);

#ifdef __cplusplus
}

constexpr int kFaceDetectResultBytes = 1382400;
constexpr int kFaceDetectRecordShorts = 142;
constexpr int kFaceDetectMaxRecords = (kFaceDetectResultBytes - 4) / (kFaceDetectRecordShorts * 2);
static_assert(kFaceDetectMaxRecords == 4867, "records that fit the result buffer");
#endif

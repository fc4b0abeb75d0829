// Prepares dlib's landmark model in the flat form the detector maps.
//
//   facedetect-prepare-landmarks DLIB_MODEL OUT
#include "LandmarkModel.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "facedetect-prepare-landmarks DLIB_MODEL OUT\n");
        return 2;
    }
    std::string error;
    if (!facedetect::PrepareLandmarkModel(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "facedetect-prepare-landmarks: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

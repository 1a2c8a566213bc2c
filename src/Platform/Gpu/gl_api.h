#pragma once
// OpenGL 3.3 core and the few later calls the backend uses when the context offers them, called
// directly: the dispatch library (libOpenGL) routes every call to the current context's driver.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

// Extensions the backend uses when present (their numbers as the registry gives them).
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#endif
#ifndef GL_MIRROR_CLAMP_TO_EDGE
#define GL_MIRROR_CLAMP_TO_EDGE 0x8743
#endif

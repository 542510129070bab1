// The two data exports the host reads to list the add-on. They are variables, not functions.
#if defined(_WIN32)
#define LUXARA_EXPORT __declspec(dllexport)
#else
#define LUXARA_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
LUXARA_EXPORT const char* NAME = "Luxara";
LUXARA_EXPORT const char* DESCRIPTION = "Luxara for Starbolt: Hollow Orbit";
}

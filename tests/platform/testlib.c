/* Two entry points looked up by name in the library-loading test. */
#if defined(_WIN32)
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

EXPORT int Toplam(int a, int b)
{
    return a + b;
}

EXPORT const char *Ad(void)
{
    return "Galenos";
}

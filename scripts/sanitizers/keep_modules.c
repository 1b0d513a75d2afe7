/* Preloaded into every process of a sanitizer run: libraries are never unloaded. Mesa's driver is
   unloaded when the display connection closes; what its globals still held then shows up as
   leaks of an "<unknown module>" that no suppression can name. Kept loaded, its globals keep
   reaching that memory and nothing is reported. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}

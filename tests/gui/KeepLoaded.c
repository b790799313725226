/* Preloaded into the window tests of the address-sanitizer build. The GL
 * driver is unloaded when the display closes, before the leak check runs, and
 * the blocks its globals still point to would be reported as leaks. Keeping
 * every library loaded until exit lets the check see those pointers. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}

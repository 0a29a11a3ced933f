// A library that loads but exports no IvuMain.
extern "C" __attribute__((visibility("default"))) int NotTheEntry()
{
    return 0;
}

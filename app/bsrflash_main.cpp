#include "app/RunMain.h"

// The programmer's teardown runs after main returns, as the static object is destroyed.
int main(int argc, char** argv) { return RunMain(argc, argv); }

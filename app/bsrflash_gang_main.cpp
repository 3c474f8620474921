#include "app/GangCommand.h"

int main(int argc, char** argv) { return RunGang(argc, argv); }

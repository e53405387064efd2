/*
 * Program entry: hands the arguments to RunKeylume and returns its exit code.
 */
#include "app/Keylume.h"

int main(int argc, char** argv) { return RunKeylume(argc, argv); }

/*
 * Passes the command line to kova::run and returns its exit code.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return kova::run(argc, argv); }

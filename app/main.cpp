/*
 * Entry point; all start-up and the event loop live in runProgram.
 */
#include "app/program.h"

int main(int argc, char** argv)
{
    return sorvan::app::runProgram(argc, argv);
}

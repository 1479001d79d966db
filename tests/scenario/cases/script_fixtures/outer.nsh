loop.nsh
say not reached

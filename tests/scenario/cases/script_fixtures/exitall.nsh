exitb.nsh
exit 5
say not reached

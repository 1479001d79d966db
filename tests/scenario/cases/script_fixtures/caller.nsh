exitb.nsh
say %lasterror%
onpath one two
say %lasterror% after %0

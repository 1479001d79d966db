@echo -off
echo several_faults
if efierror(x) is pierror then
endif
echo not reached

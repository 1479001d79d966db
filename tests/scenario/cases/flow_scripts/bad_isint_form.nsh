@echo -off
echo isint_form
if isint 5 then
endif
echo not reached

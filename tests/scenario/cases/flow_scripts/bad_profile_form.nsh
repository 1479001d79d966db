@echo -off
echo profile_form
if not profile Debug1 then
endif
echo not reached

@echo -off
echo available_form
if available tool.efi then
endif
echo not reached

@echo -off
echo exist_form
if exist a.txt b.txt then
endif
echo not reached

@echo -off
echo endif_without_if
endif
echo not reached

@echo -off
echo else_without_if
else
echo not reached

@echo -off
echo quiet %1
echo still quiet

@self.nsh
not reached
